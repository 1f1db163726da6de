import { releaseFieldProblem } from './releaseChecks'

/** What is wrong with a stored release value, under its field; nothing when it is fine. */
export function ReleaseProblem({ field, value }: { field: string; value: string | null | undefined }) {
  const problem = releaseFieldProblem(field, value)
  if (!problem) return null
  return (
    <span data-testid="release-problem" className="mt-1 block text-[12px] text-warn">
      {problem}
    </span>
  )
}
