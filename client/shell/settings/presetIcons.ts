import { AudioWaveform, BookOpen, Briefcase, Building2, Clapperboard, Disc3, LayoutGrid, Mic, SlidersHorizontal, type LucideIcon } from 'lucide-react'

/** The icon of each workflow preset's tile (settings and the welcome wizard). */
export const PRESET_ICONS: Readonly<Record<string, LucideIcon>> = {
  default: LayoutGrid,
  artist: Mic,
  producer: SlidersHorizontal,
  dj: Disc3,
  engineer: AudioWaveform,
  manager: Briefcase,
  label: Building2,
  publisher: BookOpen,
  sync: Clapperboard,
}

export const presetIcon = (id: string): LucideIcon => PRESET_ICONS[id] ?? LayoutGrid
