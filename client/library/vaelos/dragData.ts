// Drag-and-drop payloads between track lists, the sidebar and vaelo pages.

export const TRACKS_TYPE = 'application/x-vaelo-tracks'
export const VAELO_TYPE = 'application/x-vaelo-collection'

type Writable = Pick<DataTransfer, 'setData'> & { effectAllowed: DataTransfer['effectAllowed'] }
type Readable = Pick<DataTransfer, 'getData'> & { types: readonly string[] }

export function setTrackDrag(data: Writable, ids: readonly string[]): void {
  data.setData(TRACKS_TYPE, JSON.stringify(ids))
  data.setData('text/plain', ids.join(','))
  data.effectAllowed = 'copyMove'
}

/** Only a JSON list counts; its elements are taken as texts. */
export function readTrackIds(text: string): string[] {
  try {
    const value: unknown = JSON.parse(text)
    return Array.isArray(value) ? value.map((v) => String(v)) : []
  } catch {
    return []
  }
}

export function readTrackDrag(data: Readable): string[] {
  return carriesTracks(data) ? readTrackIds(data.getData(TRACKS_TYPE)) : []
}

/** During dragover only the types are readable, not the data. */
export function carriesTracks(data: Pick<Readable, 'types'> | null): boolean {
  return Boolean(data && Array.from(data.types).includes(TRACKS_TYPE))
}

export function setVaeloDrag(data: Writable, vaeloId: string): void {
  data.setData(VAELO_TYPE, vaeloId)
  data.effectAllowed = 'move'
}

export function carriesVaelo(data: Pick<Readable, 'types'> | null): boolean {
  return Boolean(data && Array.from(data.types).includes(VAELO_TYPE))
}

export function readVaeloDrag(data: Readable): string | null {
  return carriesVaelo(data) ? data.getData(VAELO_TYPE) || null : null
}
