// Times `similarTracks` of one track over a generated library.
import { similarTracks } from '../../../client/library/track/rules'
import { generatedTracks } from '../../library/page/tracks'

;(window as unknown as { runSimilar: (n: number, runs: number) => number[] }).runSimilar = (n, runs) => {
  const tracks = generatedTracks(n)
  const times: number[] = []
  for (let i = 0; i < runs; i++) {
    const track = tracks[(i * 7919) % n]
    const start = performance.now()
    similarTracks(track, tracks)
    times.push(performance.now() - start)
  }
  return times
}
