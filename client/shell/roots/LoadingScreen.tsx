import { Mark } from '../../kit/Mark'
import { Spinner } from '../../kit/Spinner'

export function LoadingScreen({ caption }: { caption: string }) {
  return (
    <div className="flex h-full flex-col items-center justify-center gap-5 bg-canvas">
      <Mark size={40} />
      <div className="flex items-center gap-2.5 text-[13px] text-ink-2">
        <Spinner size={15} />
        {caption}
      </div>
    </div>
  )
}
