import { describe, expect, it } from 'vitest'
import { readableFacts } from './facts'

describe('readableFacts', () => {
  it('shows a profile as a person reads it, without ids, flags or addresses', () => {
    const year = new Date().getFullYear()
    const facts = readableFacts({
      id: 'usr_81ac',
      username: 'nova',
      displayName: 'Nova',
      bio: 'Beats and keys',
      isMe: true,
      private: false,
      joinedAt: `${year - 1}-03-05T10:00:00Z`,
      avatarColor: '#2f4156',
      avatarUrl: 'https://svc.test/api/avatars/1',
      workspaceId: 'ws_1',
      trackIds: ['a', 'b', 'c'],
      followers: 1200,
      friends: [{ id: 'x' }],
      settings: { theme: 'dark' },
      note: null,
    })
    expect(facts).toEqual([
      ['Username', '@nova'],
      ['Bio', 'Beats and keys'],
      ['Joined', `Mar 5, ${year - 1}`],
      ['Tracks', '3'],
      ['Followers', '1,200'],
      ['Friends', '1'],
    ])
  })

  it('formats dates by their field name and keeps text that is not a date as typed', () => {
    expect(readableFacts({ releaseDate: '2020-01-02', createdAt: 'soon', role: 'owner' })).toEqual([
      ['Release date', 'Jan 2, 2020'],
      ['Created', 'soon'],
      ['Role', 'owner'],
    ])
  })
})
