import type { CalendarFeed } from '../../service'

// The words around the calendar feed's address. The address works only where the service
// can be reached: on a service that answers on this machine alone, the member is told so
// before pasting it into a program on a phone or another computer.

export const FEED_TITLE = 'Subscribe in your calendar app'

export const FEED_INTRO =
  'Add this address as a subscription in your calendar app. Every entry arrives as an all-day event, and changes follow as the app refreshes.'

export const FEED_LOCAL_ONLY =
  'This vaelo service answers only on this machine, so only calendar programs on this machine can read this address.'

export const FEED_PRIVATE = 'Anyone with the address can see your calendar. A new address stops the old one working.'

export const FEED_FAILED = 'Couldn’t get your calendar address.'

/** The notes shown under the address, in order. */
export function feedNotes(feed: Pick<CalendarFeed, 'localOnly'>): string[] {
  return feed.localOnly ? [FEED_LOCAL_ONLY, FEED_PRIVATE] : [FEED_PRIVATE]
}

