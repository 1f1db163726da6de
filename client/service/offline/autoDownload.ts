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
export function downloadPlan(input: PlanInput): DownloadJob[] {
  const jobs: DownloadJob[] = []
  for (const step of planSteps(input)) if (step) jobs.push(step)
  return jobs
}

/** Tracks looked at between two pauses of a run: a slice of a large library stays well under a frame. */
export const PLAN_SLICE = 1000

/**
 * The same plan, worked out as a run goes: each job when the run gets to it, and `null`
 * after every `slice` tracks looked at, where a run lets the page breathe. Pinned state is
 * read when a track is reached, so tracks stored meanwhile are not fetched twice.
 */
export function* planSteps({ tracks, autoDownload, isPinned, isOutdated }: PlanInput, slice = PLAN_SLICE): Generator<DownloadJob | null> {
  if (!Array.isArray(tracks)) return
  let left = slice
  for (const track of tracks) {
    if (--left === 0) {
      left = slice
      yield null
    }
    const url = track?.audioUrl
    if (!url || typeof track.id !== 'string') continue
    if (isPinned(track.id)) {
      if (isOutdated(track.id, url)) yield { id: track.id, url, kind: 'refresh' }
    } else if (autoDownload) {
      yield { id: track.id, url, kind: 'download' }
    }
  }
}

const nextTask = () => new Promise<void>((ok) => setTimeout(ok, 0))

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

  /**
   * Starts a run over `jobs`, superseding any earlier one; a `null` among them is a pause
   * (see `planSteps`). Resolves when it ends or stops.
   */
  async start(jobs: Iterable<DownloadJob | null>): Promise<number> {
    const run = ++this.run
    let done = 0
    for (const job of jobs) {
      if (run !== this.run || !this.isOnline()) break
      if (job === null) {
        await nextTask()
        continue
      }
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
