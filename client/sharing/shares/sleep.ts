// The texts of catalog sleep mode, by the number of links.

const links = (n: number) => (n === 1 ? 'link' : 'links')

export function sleepButtonText(n: number): string {
  return n === 0 ? 'No active links' : `Sleep — kill all ${n} ${links(n)}`
}

export function sleepQuestion(n: number): string {
  return `Revoke all ${n} ${links(n)}?`
}

export function sleepDoneText(count: number): string {
  return `Done — ${count} ${links(count)} revoked. Your catalog is asleep. 🌙`
}
