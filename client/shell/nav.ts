import { Clock, Folder, Inbox, Library, Mic2, Orbit, Send, Share2, type LucideIcon } from 'lucide-react'
import type { WorkflowPreset } from '../kit/presets'

// The sidebar's navigation: which routes show, under which heading, with which label
// and icon. The sidebar only renders what this table decides.

export type NavGroup = 'catalog' | 'delivery'

export interface NavItem {
  route: string
  label: string
  icon: LucideIcon
  group: NavGroup
}

/** Routes that can appear as navigation items; "/videos" is deliberately absent. */
export const NAV_ITEMS: readonly NavItem[] = [
  { route: '/recents', label: 'Recents', icon: Clock, group: 'catalog' },
  { route: '/library', label: 'Library', icon: Library, group: 'catalog' },
  { route: '/vaelos', label: 'Vaelos', icon: Folder, group: 'catalog' },
  { route: '/stratosphere', label: 'Stratosphere', icon: Orbit, group: 'catalog' },
  { route: '/artists', label: 'Artists', icon: Mic2, group: 'catalog' },
  { route: '/inboxes', label: 'Inboxes', icon: Inbox, group: 'delivery' },
  { route: '/shared', label: 'Shared with me', icon: Share2, group: 'delivery' },
  { route: '/sent', label: 'Sent', icon: Send, group: 'delivery' },
]

/** Feature switch covering each gated route. */
export const ROUTE_FEATURE: Readonly<Record<string, string>> = {
  '/stratosphere': 'stratosphere',
  '/inboxes': 'inboxes',
  '/artists': 'artists',
  '/videos': 'videos',
  '/calendar': 'calendar',
  '/epk': 'epk',
  '/messages': 'messages',
  '/workspaces': 'workspaces',
}

export type Features = Readonly<Record<string, boolean | undefined>> | null | undefined

/** A switch is on unless the service's record holds it as false (an unloaded record gates nothing). */
export function featureOn(features: Features, key: string): boolean {
  return features?.[key] !== false
}

export function routeAllowed(route: string, features: Features): boolean {
  const key = ROUTE_FEATURE[route]
  return key === undefined || featureOn(features, key)
}

function items(routes: readonly string[], preset: WorkflowPreset, features: Features): NavItem[] {
  const out: NavItem[] = []
  for (const route of routes) {
    const item = NAV_ITEMS.find((i) => i.route === route)
    if (!item || !routeAllowed(route, features)) continue
    out.push({ ...item, label: Object.hasOwn(preset.navLabels, route) ? preset.navLabels[route] : item.label })
  }
  return out
}

export interface SidebarSections {
  catalog: NavItem[]
  delivery: NavItem[]
  more: NavItem[]
  /** Whether the "More" toggle shows at all (the preset lists any routes there). */
  hasMore: boolean
}

export function sidebarSections(preset: WorkflowPreset, features: Features): SidebarSections {
  const main = items(preset.nav, preset, features)
  return {
    catalog: main.filter((i) => i.group === 'catalog'),
    delivery: main.filter((i) => i.group === 'delivery'),
    more: items(preset.more, preset, features),
    hasMore: preset.more.length > 0,
  }
}
