import { Users } from 'lucide-react'
import { cx } from '../../kit/cx'
import { AVATAR_FALLBACK, avatarLetters } from './titles'

/** A circle in the conversation's or sender's colour: a group symbol, else two letters. */
export function ConversationAvatar({ name, color, group, size = 36, className }: { name: string; color?: string | null; group?: boolean; size?: number; className?: string }) {
  return (
    <span
      aria-hidden="true"
      className={cx('inline-flex shrink-0 items-center justify-center rounded-full font-semibold tracking-wide text-white/90', className)}
      style={{ width: size, height: size, background: color || AVATAR_FALLBACK, fontSize: Math.max(10, Math.round(size * 0.36)) }}
    >
      {group ? <Users size={Math.round(size * 0.45)} /> : avatarLetters(name)}
    </span>
  )
}
