// Host bridges, each a document of its own loaded on first use.
export { hostInvoke, isInsideHost } from './invoke'

export const loadAppBridge = () => import('./bridges/app')
export const loadOpenerBridge = () => import('./bridges/opener')
export const loadProcessBridge = () => import('./bridges/process')
