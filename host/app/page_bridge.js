// The page's one way into the host: window.vaeloHost.invoke(name, args) answers a promise
// of the command's JSON answer, or rejects with the error text. Injected at document start
// into the program's own pages, before any page script can replace what it captures.
(() => {
  const handlers = window.webkit && window.webkit.messageHandlers
  const handler = handlers && handlers.vaeloHost
  if (!handler || window.vaeloHost) return
  const post = handler.postMessage.bind(handler)
  const token = '__VAELO_BRIDGE_TOKEN__'
  const errorText = (error) =>
    typeof error === 'string' ? error : error && typeof error.message === 'string' ? error.message : String(error)
  const invoke = (name, args) => {
    let message
    try {
      message = JSON.stringify({ token, name: String(name), args: args === undefined || args === null ? {} : args })
    } catch (error) {
      return Promise.reject(`invalid arguments for command \`${name}\`: ${errorText(error)}`)
    }
    return post(message).then(
      (answer) => (typeof answer === 'string' ? JSON.parse(answer) : null),
      (error) => {
        throw errorText(error)
      },
    )
  }
  Object.defineProperty(window, 'vaeloHost', {
    value: Object.freeze({ invoke }),
    writable: false,
    configurable: false,
    enumerable: false,
  })
})()
