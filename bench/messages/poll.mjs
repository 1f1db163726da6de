// Drives a running vaelo-server as the messages page does. Usage: node poll.mjs PORT KEY
import http from 'node:http'

const [port, key] = process.argv.slice(2)
const shared = new http.Agent({ keepAlive: true, maxSockets: 4 })

// One keep-alive connection per client, as a page's requests to one origin would share one.
// A request that meets a connection the server has just closed for idling is sent again.
async function get(path, agent = shared) {
  try {
    return await once(path, agent)
  } catch (error) {
    if (error.code !== 'ECONNRESET') throw error
    return once(path, agent)
  }
}

function once(path, agent) {
  return new Promise((resolve, reject) => {
    const started = process.hrtime.bigint()
    const req = http.request(
      { host: '127.0.0.1', port, path, agent, headers: { Authorization: `Bearer ${key}` } },
      (res) => {
        let bytes = 0
        res.on('data', (chunk) => (bytes += chunk.length))
        res.on('end', () => {
          const ms = Number(process.hrtime.bigint() - started) / 1e6
          if (res.statusCode !== 200) reject(new Error(`${path}: ${res.statusCode}`))
          else resolve({ ms, bytes })
        })
      },
    )
    req.on('error', reject)
    req.end()
  })
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]
const percentile = (xs, p) => {
  const s = [...xs].sort((a, b) => a - b)
  return s[Math.min(s.length - 1, Math.floor((p / 100) * s.length))]
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms))

const list = JSON.parse(
  await new Promise((resolve, reject) =>
    http.get({ host: '127.0.0.1', port, path: '/api/conversations', headers: { Authorization: `Bearer ${key}` } }, (res) => {
      let body = ''
      res.on('data', (c) => (body += c))
      res.on('end', () => resolve(body))
    }).on('error', reject),
  ),
).conversations
const ids = list.map((c) => c.id)
const unreadBefore = list.reduce((n, c) => n + c.unreadCount, 0)
console.log(`conversations: ${ids.length}, unread messages: ${unreadBefore}`)

const reads = {
  conversations: () => '/api/conversations',
  conversation: () => `/api/conversations/${ids[Math.floor(Math.random() * ids.length)]}`,
  unreadMessages: () => '/api/messages/unread',
}

// 1. Each read alone: median of 30 runs (after 3 warm-ups).
for (const [name, path] of Object.entries(reads)) {
  for (let i = 0; i < 3; i++) await get(path())
  const times = []
  let bytes = 0
  for (let i = 0; i < 30; i++) {
    const r = await get(path())
    times.push(r.ms)
    bytes = r.bytes
  }
  console.log(`${name.padEnd(15)} median ${median(times).toFixed(2)} ms · p99 ${percentile(times, 99).toFixed(2)} ms · ${(bytes / 1024).toFixed(0)} KiB`)
}

// 2. 100 clients polling at the page's rates, each with a random phase.
async function client(periods, endAt, samples, counts) {
  const agent = new http.Agent({ keepAlive: true, maxSockets: 1 })
  const timers = Object.entries(periods).map(async ([name, period]) => {
    await sleep(Math.random() * period)
    while (Date.now() < endAt) {
      const r = await get(reads[name](), agent)
      samples.push(r.ms)
      if (Date.now() <= endAt) counts[name] = (counts[name] ?? 0) + 1
      if (period) await sleep(Math.min(period, endAt - Date.now()))
    }
  })
  await Promise.all(timers)
  shared.destroy()
}

async function run(label, periods, seconds, clients = 100) {
  const samples = []
  const counts = {}
  const endAt = Date.now() + seconds * 1000
  await Promise.all(Array.from({ length: clients }, () => client(periods, endAt, samples, counts)))
  // Served = answered within the window; answers still in flight at its end count for latency only.
  const served = Object.values(counts).reduce((a, b) => a + b, 0)
  const p99 = percentile(samples, 99)
  console.log(
    `${label}: ${served} requests answered in ${seconds} s = ${(served / seconds).toFixed(1)} req/s · ` +
      `median ${median(samples).toFixed(2)} ms · p99 ${p99.toFixed(2)} ms · ` +
      Object.entries(counts).map(([k, v]) => `${k} ${v}`).join(', '),
  )
  return p99
}

const polling = { conversations: 15000, conversation: 5000, unreadMessages: 30000 }
const p99s = []
for (let i = 1; i <= 3; i++) p99s.push(await run(`100 clients polling (15 s / 5 s / 30 s) for 30 s, run ${i}`, polling, 30))
const pollP99 = median(p99s)
console.log(`polling p99, median of three runs: ${pollP99.toFixed(2)} ms, ${(pollP99 / 20).toFixed(2)}× the 20 ms anchor`)
await run('100 clients without pauses for 10 s', { conversations: 0, conversation: 0, unreadMessages: 0 }, 10)
shared.destroy()
