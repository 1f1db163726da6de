import { useState } from 'react'
import { ApiError, useApiMutation } from '../../service'
import { Button } from '../../kit/Button'
import { Dialog } from '../../kit/Dialog'
import { cx } from '../../kit/cx'
import { WORKFLOW_PRESETS } from '../../kit/presets'
import { presetIcon } from '../settings/presetIcons'
import { startTour, tourStarting } from './tour'

const ESSENTIALS = [
  ['Stream-only links you control', 'Share unreleased music without ever handing over the file.'],
  ['Time-stamped feedback', 'Comments pinned to the exact moment on the waveform.'],
  ['Auto key, BPM & Camelot', 'Every upload is analyzed for harmonic mixing.'],
  ['Offline desktop app', 'Your whole library, available anywhere — even on a plane.'],
] as const

const TITLES = ['Welcome to vaelo', 'How do you work?', 'A few things vaelo does', "You're all set"]

const failureText = (e: unknown) => (e instanceof ApiError && e.message ? e.message : 'Couldn’t save that. Please try again.')

/** Four steps for a new member; closing it only hides it in this window. */
export function WelcomeWizard({ onClose }: { onClose: () => void }) {
  const [step, setStep] = useState(0)
  const save = useApiMutation('updateProfile')

  const chooseWorkflow = (workflow: string) =>
    save.mutate([{ settings: { workflow } }], { onSuccess: () => setStep(2), onQueued: () => setStep(2) })

  const finish = (tour: boolean) => {
    if (tour) tourStarting(true)
    save.mutate([{ settings: { workspacePrompted: true } }], {
      onSuccess: () => {
        onClose()
        if (tour) startTour()
      },
      onQueued: () => {
        onClose()
        if (tour) startTour()
      },
      onError: () => tour && tourStarting(false),
    })
  }

  const progress = (
    <div className="mb-3 flex gap-1.5" aria-label={`Step ${step + 1} of 4`} role="img">
      {TITLES.map((_, i) => (
        <span key={i} className={cx('h-1 flex-1 rounded-full', i <= step ? 'bg-accent' : 'bg-hover')} />
      ))}
    </div>
  )

  let body
  let footer
  switch (step) {
    case 0:
      body = <p>Your private home for unreleased music — store it, organize it, and share it on stream-only links you control.</p>
      footer = (
        <Button variant="primary" onClick={() => setStep(1)}>
          Get started
        </Button>
      )
      break
    case 1:
      body = (
        <>
          <p>
            Pick a workspace and vaelo tailors itself to you — your sidebar, library columns, and the track fields you see. New here? Start simple;
            you can switch anytime in Settings.
          </p>
          <div className="mt-4 grid gap-2 sm:grid-cols-2">
            {WORKFLOW_PRESETS.map((p) => {
              const Icon = presetIcon(p.id)
              return (
                <button
                  key={p.id}
                  type="button"
                  disabled={save.isPending}
                  onClick={() => chooseWorkflow(p.id)}
                  className="flex items-start gap-3 rounded-lg border border-line bg-canvas p-3 text-left hover:bg-hover disabled:opacity-60"
                >
                  <Icon size={18} className="mt-0.5 shrink-0 text-ink-3" aria-hidden="true" />
                  <span className="min-w-0">
                    <span className="block text-[13.5px] font-medium text-ink">{p.label}</span>
                    <span className="block text-[12px] text-ink-3">{p.tagline}</span>
                  </span>
                </button>
              )
            })}
          </div>
        </>
      )
      footer = (
        <>
          <Button variant="ghost" onClick={() => setStep(0)}>
            Back
          </Button>
          <Button onClick={() => setStep(2)}>I'll decide later</Button>
        </>
      )
      break
    case 2:
      body = (
        <>
          <p>The essentials — there's plenty more inside.</p>
          <ul className="mt-4 space-y-3">
            {ESSENTIALS.map(([title, text]) => (
              <li key={title}>
                <div className="text-[13.5px] font-medium text-ink">{title}</div>
                <div className="text-[12.5px] text-ink-3">{text}</div>
              </li>
            ))}
          </ul>
        </>
      )
      footer = (
        <>
          <Button variant="ghost" onClick={() => setStep(1)}>
            Back
          </Button>
          <Button variant="primary" onClick={() => setStep(3)}>
            Next
          </Button>
        </>
      )
      break
    default:
      body = <p>Want a 60-second tour of the essentials, or jump straight in?</p>
      footer = (
        <>
          <Button disabled={save.isPending} onClick={() => finish(true)}>
            Take the tour
          </Button>
          <Button variant="primary" disabled={save.isPending} onClick={() => finish(false)}>
            Continue
          </Button>
        </>
      )
  }

  return (
    <Dialog onClose={onClose} eyebrow={progress} title={TITLES[step]} footer={footer} width="max-w-[560px]">
      {body}
      {save.isError && !save.isPending && (
        <p role="alert" className="mt-3 text-[12.5px] text-bad">
          {failureText(save.error)}
        </p>
      )}
    </Dialog>
  )
}
