import { useMemo } from 'react'
import type { LinkProps, ShellContextValue } from '../../kit/ShellContext'
import { hashForRoute } from '../../kit/routes'

// A plain fragment link: the browser sets the hash, and the route hook hears it.
function ShellLinkElement({ to, ...rest }: LinkProps) {
  return <a href={hashForRoute(to)} {...rest} />
}

/** The context a root hands down, rebuilt only when the route changes. */
export function useShellValue(pathname: string, navigate: (path: string) => void, signOut: () => void): ShellContextValue {
  return useMemo(() => ({ Link: ShellLinkElement, pathname, navigate, signOut }), [pathname, navigate, signOut])
}
