// The new-message dialog's decisions, kept out of the screen: its title, whether it is
// making a group, whether and how its button sends, and what a press of that button does.
import { recipientsOf } from './titles'

export interface Draft {
  conversationId?: string | null
  fixedRecipient?: string | null
  chips: readonly string[]
  /** Text still in the recipient field. */
  typed: string
  text: string
  songs: number
  vaelos: number
  files: number
}

export const recipientsOfDraft = (d: Draft) => recipientsOf(d.chips, d.typed, d.fixedRecipient)

/** No conversation given, no fixed recipient, and two people or more. */
export function isGroupMode(d: Draft): boolean {
  return !d.conversationId && !d.fixedRecipient && recipientsOfDraft(d).length >= 2
}

export function hasContent(d: Draft): boolean {
  return d.text.trim() !== '' || d.songs > 0 || d.vaelos > 0 || d.files > 0
}

export function dialogTitle(d: Draft): string {
  if (d.conversationId) return 'Add to conversation'
  return isGroupMode(d) ? 'New group' : 'New message'
}

export interface SendButton {
  enabled: boolean
  label: string
}

export function sendButton(d: Draft, running: boolean): SendButton {
  const group = isGroupMode(d)
  const content = hasContent(d)
  if (running) return { enabled: false, label: group && !content ? 'Creating…' : 'Sending…' }
  const enabled = d.conversationId ? content : recipientsOfDraft(d).length > 0 && (content || group)
  const label = group ? (content ? 'Create & send' : 'Create group') : 'Send'
  return { enabled, label }
}

/** A group made by an earlier press of this dialog, with the people it was made for. */
export interface CreatedGroup {
  id: string
  recipients: string
}

export type SendPlan =
  | { error: string }
  | {
      /** Make this group first; its id becomes the conversation. */
      createGroup?: { name: string; usernames: string[] }
      conversationId?: string
      toUsername?: string
      /** Whether a message follows (a group may be made without one). */
      send: boolean
    }

const recipientsKey = (names: readonly string[]) => [...names].map((n) => n.toLowerCase()).sort().join('\n')

/**
 * What one press of the button does. A group made by an earlier press that failed to send
 * is used again while the recipients are the same, so a retry never makes a second group.
 */
export function planSend(d: Draft, groupName: string, created: CreatedGroup | null): SendPlan {
  const send = hasContent(d)
  if (d.conversationId) return { conversationId: d.conversationId, send }
  const recipients = recipientsOfDraft(d)
  if (isGroupMode(d)) {
    if (created && created.recipients === recipientsKey(recipients)) return { conversationId: created.id, send }
    return { createGroup: { name: groupName, usernames: recipients }, send }
  }
  if (recipients.length === 1) return { toUsername: recipients[0], send }
  return { error: 'Add a recipient.' }
}

export function createdGroup(id: string, usernames: readonly string[]): CreatedGroup {
  return { id, recipients: recipientsKey(usernames) }
}
