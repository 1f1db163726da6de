// Ends or restarts the program.
import { hostInvoke } from '../../invoke'

export async function exit(code = 0): Promise<void> {
  await hostInvoke<null>('host.exit', { code })
}

export async function relaunch(): Promise<void> {
  await hostInvoke<null>('host.restart')
}
