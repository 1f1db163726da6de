import { useEffect, useRef, useState } from 'react'
import { ImagePlus, X } from 'lucide-react'
import { api, ApiError } from '../../service'
import { Button } from '../../kit/Button'
import { Dialog } from '../../kit/Dialog'
import { addImages, MAX_IMAGES } from './images'

const CLOSE_AFTER_MS = 1400

interface Attached {
  file: File
  /** The thumbnail's object address, released when the picture leaves the form. */
  url: string
}

/** A bug report or an idea with up to six pictures. */
export function FeedbackDialog({ onClose }: { onClose: () => void }) {
  const [subject, setSubject] = useState('')
  const [message, setMessage] = useState('')
  const [images, setImages] = useState<Attached[]>([])
  const [state, setState] = useState<'editing' | 'sending' | 'sent'>('editing')
  const [failure, setFailure] = useState<string | null>(null)
  const picker = useRef<HTMLInputElement>(null)
  const closeTimer = useRef<ReturnType<typeof setTimeout> | null>(null)
  // The thumbnails alive now, for releasing on close.
  const live = useRef<Attached[]>([])
  live.current = images

  // Closing first (Escape, the cross) clears the timer and releases every thumbnail.
  useEffect(
    () => () => {
      if (closeTimer.current) clearTimeout(closeTimer.current)
      for (const image of live.current) URL.revokeObjectURL(image.url)
    },
    [],
  )

  const add = (chosen: FileList | null) => {
    if (!chosen) return
    const kept = addImages(
      images.map((a) => a.file),
      Array.from(chosen),
    )
    setImages(kept.map((file, i) => images[i] ?? { file, url: URL.createObjectURL(file) }))
  }

  const remove = (index: number) => {
    URL.revokeObjectURL(images[index].url)
    setImages(images.filter((_, i) => i !== index))
  }

  const ready = subject.trim() !== '' && message.trim() !== '' && state === 'editing'

  const send = async () => {
    if (!ready) return
    setState('sending')
    setFailure(null)
    try {
      await api.sendFeedback({
        subject: subject.trim(),
        message: message.trim(),
        path: window.location.pathname,
        images: images.map((a) => a.file),
      })
      setState('sent')
      closeTimer.current = setTimeout(onClose, CLOSE_AFTER_MS)
    } catch (e) {
      setFailure(e instanceof ApiError && e.message ? e.message : 'Could not send. Please try again.')
      setState('editing')
    }
  }

  return (
    <Dialog
      onClose={onClose}
      title="Report a bug or share feedback"
      footer={
        state === 'sent' ? undefined : (
          <Button variant="primary" disabled={!ready} onClick={() => void send()}>
            {state === 'sending' ? 'Sending…' : 'Send'}
          </Button>
        )
      }
    >
      {state === 'sent' ? (
        <div className="py-6 text-center" role="status">
          <div className="text-[15px] font-semibold text-ink">Thanks, we got it.</div>
          <p className="mt-1 text-[13px] text-ink-3">We read every report.</p>
        </div>
      ) : (
        <div className="space-y-3">
          <input
            value={subject}
            onChange={(e) => setSubject(e.target.value)}
            maxLength={160}
            placeholder="Subject"
            aria-label="Subject"
            className="h-9 w-full rounded-lg border border-line bg-canvas px-3 text-[13.5px] text-ink outline-none placeholder:text-ink-3 focus:border-accent"
          />
          <textarea
            value={message}
            onChange={(e) => setMessage(e.target.value)}
            maxLength={5000}
            rows={5}
            placeholder="What happened? What did you expect? Steps to reproduce help a lot."
            aria-label="Message"
            className="w-full resize-y rounded-lg border border-line bg-canvas px-3 py-2 text-[13.5px] text-ink outline-none placeholder:text-ink-3 focus:border-accent"
          />
          {images.length > 0 && (
            <ul className="flex flex-wrap gap-2" aria-label="Attached images">
              {images.map((a, i) => (
                <li key={a.url} className="relative h-16 w-16 overflow-hidden rounded-lg border border-line">
                  <img src={a.url} alt={a.file.name} className="h-full w-full object-cover" />
                  <button
                    type="button"
                    aria-label="Remove image"
                    onClick={() => remove(i)}
                    className="absolute top-0.5 right-0.5 flex h-5 w-5 items-center justify-center rounded-full bg-black/70 text-white"
                  >
                    <X size={12} aria-hidden="true" />
                  </button>
                </li>
              ))}
            </ul>
          )}
          <div>
            <Button size="sm" disabled={images.length >= MAX_IMAGES} onClick={() => picker.current?.click()}>
              <ImagePlus size={14} aria-hidden="true" />
              {images.length > 0 ? `Add image (${images.length}/${MAX_IMAGES})` : 'Add images'}
            </Button>
            <input
              ref={picker}
              type="file"
              accept="image/*"
              multiple
              hidden
              data-testid="feedback-images"
              onChange={(e) => {
                add(e.target.files)
                e.target.value = ''
              }}
            />
          </div>
          {failure && (
            <p role="alert" className="text-[12.5px] text-bad">
              {failure}
            </p>
          )}
        </div>
      )}
    </Dialog>
  )
}
