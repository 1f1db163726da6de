// Share links and pitches: the share dialog, the received and sent lists, the pitch tracker,
// catalog sleep mode and the page of a received share.
export { ShareDialog } from './ShareDialog'
export { SharedWithMePage } from './SharedWithMePage'
export { SentPage } from './SentPage'
export { SharedItemPage } from './SharedItemPage'
export { ShareRow, ShareList } from './ShareRow'
export { CatalogSleepCard } from './CatalogSleepCard'
export { pitchModeOf } from './shareBody'
