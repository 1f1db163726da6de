import { messageDialog } from '../../kit/openStore'
import { useStore } from '../../kit/useStore'
import { NewMessageDialog } from './NewMessageDialog'

/** Mounted once by the shell; any screen opens the dialog through `messageDialog`. Closing empties it. */
export function MessageDialogHost() {
  const state = useStore(messageDialog, (s) => s)
  if (!state.open || !state.payload) return null
  return <NewMessageDialog payload={state.payload} onClose={messageDialog.hide} />
}
