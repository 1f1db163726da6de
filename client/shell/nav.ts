import type { WorkflowPreset } from './presets'

// The sidebar's navigation: which routes show, under which heading, with which label.

export interface NavItem {
  route: string
  label: string
}

/** Routes that can appear as navigation items; "/videos" is deliberately absent. */
export const NAV_ITEMS: readonly NavItem[] = [
  { route: '/recents', label: 'Recents' },
  { route: '/library', label: 'Library' },
  { route: '/vaelos', label: 'Vaelos' },
  { route: '/stratosphere', label: 'Stratosphere' },
  { route: '/artists', label: 'Artists' },
  { route: '/inboxes', label: 'Inboxes' },
  { route: '/shared', label: 'Shared with me' },
  { route: '/sent', label: 'Sent' },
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

const CATALOG = ['/library', '/recents', '/vaelos', '/artists', '/stratosphere']
const DELIVERY = ['/shared', '/sent', '/inboxes']

function items(routes: readonly string[], preset: WorkflowPreset, features: Features): NavItem[] {
  const out: NavItem[] = []
  for (const route of routes) {
    const item = NAV_ITEMS.find((i) => i.route === route)
    if (!item || !routeAllowed(route, features)) continue
    out.push({ route, label: Object.hasOwn(preset.navLabels, route) ? preset.navLabels[route] : item.label })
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
  const main = preset.nav.filter((r) => r !== '/overview' && r !== '/videos')
  return {
    catalog: items(main.filter((r) => CATALOG.includes(r)), preset, features),
    delivery: items(main.filter((r) => DELIVERY.includes(r)), preset, features),
    more: items(preset.more, preset, features),
    hasMore: preset.more.length > 0,
  }
}

/** An item is active on its own route and on every route below it. */
export function isActiveRoute(current: string, route: string): boolean {
  return current === route || current.startsWith(`${route}/`)
}
