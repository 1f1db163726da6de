import type { Track } from '../records'

// The automatic download: every library track with audio that is not pinned yet is
// downloaded (and so pinned), one after another; pinned copies whose file was swapped are
// fetched again. A newer run, going offline or leaving the shell stops the loop before
// its next track.

export interface DownloadJob {
  id: string
  url: string
  /** "refresh": a pinned copy of an older file; "download": not pinned yet. */
  kind: 'refresh' | 'download'
}

export interface PlanInput {
  tracks: readonly Pick<Track, 'id' | 'audioUrl'>[] | null | undefined
  autoDownload: boolean
  isPinned: (id: string) => boolean
  isOutdated: (id: string, url: string) => boolean
}

/**
 * What a run does, in library order: swapped files of pinned tracks always (the member
 * chose to keep them), and with the setting on every track that is not pinned. A track
 * that was only played counts as not pinned: its copy is pinned without a new fetch.
 */
export function downloadPlan({ tracks, autoDownload, isPinned, isOutdated }: PlanInput): DownloadJob[] {
  const jobs: DownloadJob[] = []
  if (!Array.isArray(tracks)) return jobs
  for (const track of tracks) {
    const url = track?.audioUrl
    if (!url || typeof track.id !== 'string') continue
    if (isPinned(track.id)) {
      if (isOutdated(track.id, url)) jobs.push({ id: track.id, url, kind: 'refresh' })
    } else if (autoDownload) {
      jobs.push({ id: track.id, url, kind: 'download' })
    }
  }
  return jobs
}

export interface DownloadTarget {
  download(id: string, url: string): Promise<void>
  refresh(id: string, url: string): Promise<boolean>
}

export class DownloadRunner {
  private run = 0

  constructor(
    private readonly target: DownloadTarget,
    private readonly isOnline: () => boolean,
  ) {}

  /** Starts a run over `jobs`, superseding any earlier one. Resolves when it ends or stops. */
  async start(jobs: readonly DownloadJob[]): Promise<number> {
    const run = ++this.run
    let done = 0
    for (const job of jobs) {
      if (run !== this.run || !this.isOnline()) break
      try {
        if (job.kind === 'refresh') await this.target.refresh(job.id, job.url)
        else await this.target.download(job.id, job.url)
        done++
      } catch {
        // one track that cannot be stored does not stop the others
      }
    }
    return done
  }

  /** Stops the current run before its next track. */
  stop(): void {
    this.run++
  }
}
