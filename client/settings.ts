// Build settings, fixed when the interface is built (see build-settings.json).
export interface BuildSettings {
  productName: string
  version: string
  appIdentifier: string
  calendarIdentifier: string
  documentPort: number
  serviceOrigin: string
  keyPrefix: string
  supportMail: string
  updateEndpoint: string
  updatePublicKey: string
}

declare const __VAELO_SETTINGS__: BuildSettings

export const buildSettings: BuildSettings = __VAELO_SETTINGS__
