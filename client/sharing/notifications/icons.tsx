import { BarChart3, Bell, Download, Heart, Inbox, Megaphone, MessageCircle, MessageSquare, Send, UserPlus, type LucideIcon } from 'lucide-react'

export const NOTIFICATION_ICONS: Record<string, LucideIcon> = {
  stream: BarChart3,
  download: Download,
  share: Send,
  save: Heart,
  message: MessageCircle,
  friend: UserPlus,
  inbox: Inbox,
  announcement: Megaphone,
  comment: MessageSquare,
}

export function NotificationIcon({ type, size = 15 }: { type: string; size?: number }) {
  const Icon = Object.hasOwn(NOTIFICATION_ICONS, type) ? NOTIFICATION_ICONS[type] : Bell
  return <Icon size={size} aria-hidden="true" />
}
