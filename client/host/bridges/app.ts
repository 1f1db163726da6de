// Program information from the host, loaded on demand as a document of its own.
import type { UpdateOwner } from '../../service'
import { hostInvoke } from '../invoke'

export function getVersion(): Promise<string> {
  return hostInvoke<string>('host.version')
}

/** "package-manager" in a program installed from a distribution package, which never updates itself. */
export function getUpdateOwner(): Promise<UpdateOwner> {
  return hostInvoke<UpdateOwner>('host.update_owner')
}
