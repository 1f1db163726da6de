// Program information from the host, loaded on demand as a document of its own.
import { hostInvoke } from '../invoke'

export function getVersion(): Promise<string> {
  return hostInvoke<string>('host.version')
}
