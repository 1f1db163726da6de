// One hidden audio element for the window's whole life. Keeping the same element across
// sign-outs and workspace switches keeps the page's permission to play sound, which a
// fresh element would have to earn again with a click.

let element: HTMLAudioElement | null = null

export function playbackElement(): HTMLAudioElement {
  if (element && element.isConnected) return element
  element = document.createElement('audio')
  element.preload = 'metadata'
  element.setAttribute('data-vaelo-player', '')
  element.hidden = true
  document.body.appendChild(element)
  return element
}
