// The settings page's sections in the order of its navigation.

export type SectionId =
  | 'account'
  | 'appearance'
  | 'notifications'
  | 'privacy'
  | 'sharing'
  | 'security'
  | 'dmca'
  | 'workspace'
  | 'connections'
  | 'desktop'
  | 'referral'

export interface SectionGroup {
  /** Null for the section set apart at the bottom. */
  title: string | null
  sections: readonly { id: SectionId; label: string }[]
}

export const SECTION_GROUPS: readonly SectionGroup[] = [
  {
    title: 'You',
    sections: [
      { id: 'account', label: 'Account' },
      { id: 'appearance', label: 'Appearance' },
      { id: 'notifications', label: 'Notifications' },
    ],
  },
  {
    title: 'Sharing & safety',
    sections: [
      { id: 'privacy', label: 'Privacy' },
      { id: 'sharing', label: 'Sharing' },
      { id: 'security', label: 'Login & security' },
      { id: 'dmca', label: 'DMCA & copyright' },
    ],
  },
  {
    title: 'Power tools',
    sections: [
      { id: 'workspace', label: 'Workspace' },
      { id: 'connections', label: 'Connections' },
    ],
  },
  { title: 'Account', sections: [{ id: 'desktop', label: 'Desktop' }] },
  { title: null, sections: [{ id: 'referral', label: 'Refer a friend' }] },
]

/** Sections whose fields go into the edit copy and end with "Save changes". */
export const EDIT_COPY_SECTIONS: ReadonlySet<SectionId> = new Set(['account', 'privacy', 'notifications', 'sharing'])
