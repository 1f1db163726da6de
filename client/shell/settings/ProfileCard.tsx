import { useRef, useState } from 'react'
import { ApiError, applyCacheEffect, api, type User } from '../../service'
import { UploadError, uploadAvatar } from '../../ingest'
import { Avatar } from '../../kit/Avatar'
import { Button } from '../../kit/Button'
import { cx } from '../../kit/cx'
import { previewInitials } from '../../kit/initials'
import { AVATAR_COLORS } from '../identity'
import type { EditCopy } from './editCopy'
import { Card, Row, TextField } from './Field'

const AVATAR_ACCEPT = '.jpg,.jpeg,.png,.webp,.gif,image/*'

/** The "Profile" card: picture (sent at once), colour and the profile texts (edit copy). */
export function ProfileCard({ user, copy, edit }: { user: User; copy: EditCopy; edit: (change: Partial<EditCopy>) => void }) {
  const picker = useRef<HTMLInputElement>(null)
  const [busy, setBusy] = useState<'upload' | 'remove' | null>(null)
  const [failure, setFailure] = useState<string | null>(null)

  const run = async (kind: 'upload' | 'remove', work: () => Promise<void>, fallback: string) => {
    setBusy(kind)
    setFailure(null)
    try {
      await work()
      applyCacheEffect('avatarUpload', [])
    } catch (e) {
      setFailure((e instanceof ApiError || e instanceof UploadError) && e.message ? e.message : fallback)
    } finally {
      setBusy(null)
    }
  }

  const onPicked = (file: File | undefined) => {
    if (!file) return
    void run('upload', () => uploadAvatar(file), 'Avatar upload failed.')
  }

  return (
    <Card title="Profile">
      <div className="flex flex-wrap items-center gap-4">
        <Avatar
          color={copy.avatarColor}
          initials={previewInitials(copy.displayName, user.username ?? '')}
          imageUrl={user.avatarUrl}
          size={64}
          className="text-[20px]"
        />
        <div className="flex flex-wrap gap-2">
          <Button disabled={busy !== null} onClick={() => picker.current?.click()}>
            {busy === 'upload' ? 'Uploading…' : 'Upload photo'}
          </Button>
          {user.avatarUrl && (
            <Button variant="ghost" disabled={busy !== null} onClick={() => void run('remove', api.removeAvatar, 'Couldn’t remove the photo.')}>
              Remove
            </Button>
          )}
          <input
            ref={picker}
            type="file"
            accept={AVATAR_ACCEPT}
            hidden
            data-testid="avatar-file"
            onChange={(e) => {
              onPicked(e.target.files?.[0])
              e.target.value = ''
            }}
          />
        </div>
      </div>
      {failure && (
        <p role="alert" className="text-[12px] text-bad">
          {failure}
        </p>
      )}
      <div role="radiogroup" aria-label="Avatar colour" className="flex gap-2">
        {AVATAR_COLORS.map((c) => (
          <button
            key={c}
            type="button"
            role="radio"
            aria-checked={copy.avatarColor === c}
            aria-label={`Avatar ${c}`}
            onClick={() => edit({ avatarColor: c })}
            className={cx('h-7 w-7 rounded-lg border-2', copy.avatarColor === c ? 'border-ink' : 'border-transparent')}
            style={{ background: c }}
          />
        ))}
      </div>
      <Row label="Username">
        <div className="text-[13.5px] text-ink">@{user.username}</div>
      </Row>
      <TextField label="Display name" value={copy.displayName} maxLength={120} onChange={(displayName) => edit({ displayName })} />
      <TextField label="Bio" value={copy.bio} placeholder="A&R · producer · label" maxLength={2000} onChange={(bio) => edit({ bio })} />
      <TextField label="Job title" value={copy.jobTitle} placeholder="A&R Manager" maxLength={200} onChange={(jobTitle) => edit({ jobTitle })} />
      <TextField label="Company" value={copy.company} placeholder="Nightbloom Records" maxLength={200} onChange={(company) => edit({ company })} />
    </Card>
  )
}
