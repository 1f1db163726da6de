import { Notices } from '../../library/notices'
import { TrackEditDialogHost } from '../../library/track/TrackEditDialog'
import { NewVaeloDialogHost } from '../../library/vaelos/NewVaeloDialog'
import { TrackPage } from '../../library/track/TrackPage'
import { LibraryPage } from '../../library/tracks/LibraryPage'
import { RecentsPage } from '../../library/tracks/RecentsPage'
import { SidebarVaeloList } from '../../library/vaelos/SidebarVaeloList'
import { VaeloPage } from '../../library/vaelos/VaeloPage'
import { VaelosPage } from '../../library/vaelos/VaelosPage'
import type { RoomSlots } from './types'

// What the library adds to the shell.

export const librarySlots: RoomSlots = {
  sidebarVaelos: SidebarVaeloList,
  overlays: () => (
    <>
      <Notices />
      <TrackEditDialogHost />
      <NewVaeloDialogHost />
    </>
  ),
  pages: {
    library: LibraryPage,
    recents: RecentsPage,
    vaelos: VaelosPage,
    vaelo: ({ id }) => <VaeloPage key={id} id={id ?? ''} />,
    track: ({ id }) => <TrackPage key={id} id={id ?? ''} />,
  },
}
