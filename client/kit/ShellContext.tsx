import { createContext, useContext, type AnchorHTMLAttributes, type ComponentType, type ReactNode } from 'react'

// What a window root hands every screen below it: in-window links, the current
// route, navigation and sign-out.

export interface LinkProps extends Omit<AnchorHTMLAttributes<HTMLAnchorElement>, 'href'> {
  to: string
  children?: ReactNode
}

export interface ShellContextValue {
  Link: ComponentType<LinkProps>
  pathname: string
  navigate: (path: string) => void
  signOut: () => void
}

function FallbackLink({ to, ...rest }: LinkProps) {
  return <a href={`#${to}`} {...rest} />
}

const fallback: ShellContextValue = {
  Link: FallbackLink,
  pathname: '/overview',
  navigate: (path) => {
    window.location.hash = path
  },
  signOut: () => {},
}

export const ShellContext = createContext<ShellContextValue>(fallback)

export function useShell(): ShellContextValue {
  return useContext(ShellContext)
}
