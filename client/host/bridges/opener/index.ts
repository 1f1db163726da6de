// Opens an address with the system's default handler (http, https, mailto, tel).
import { hostInvoke } from '../../invoke'

export async function openUrl(url: string): Promise<void> {
  await hostInvoke<null>('host.open_url', { url })
}
