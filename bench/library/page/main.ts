// Times the four exports over generated tracks against JSON.stringify of the same tracks.
import { distributorCsv, splitsCsv } from '../../../client/library/export/sheets'
import { djPlaylistXml, m3u8Playlist } from '../../../client/library/export/playlists'
import { generatedTracks } from './tracks'

function median(list: number[]): number {
  const s = [...list].sort((a, b) => a - b)
  return s[Math.floor(s.length / 2)]
}

function time(run: () => unknown, runs: number): number {
  const times: number[] = []
  for (let i = 0; i < runs; i++) {
    const start = performance.now()
    run()
    times.push(performance.now() - start)
  }
  return median(times)
}

;(window as unknown as { runExports: (n: number, runs: number) => Record<string, number> }).runExports = (n, runs) => {
  const tracks = generatedTracks(n)
  return {
    json: time(() => JSON.stringify(tracks), runs),
    distributorCsv: time(() => distributorCsv(tracks), runs),
    splitsCsv: time(() => splitsCsv(tracks), runs),
    djPlaylistXml: time(() => djPlaylistXml('Bench set', tracks), runs),
    m3u8Playlist: time(() => m3u8Playlist(tracks), runs),
  }
}
