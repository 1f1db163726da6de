// The roles credits are filed under: ten categories in a fixed order, no role in two.
// A role is free text; the catalogue proposes roles and files credits by category.

export interface RoleCategory {
  name: string
  roles: readonly string[]
}

export const OTHER_CATEGORY = 'Other'

export const ROLE_CATALOGUE: readonly RoleCategory[] = [
  { name: 'Artist', roles: ['Primary Artist', 'Featured Artist', 'Album Artist', 'Remixer', 'Various Artists'] },
  {
    name: 'Songwriting & Composition',
    roles: [
      'Songwriter', 'Composer', 'Lyricist', 'Writer', 'Author', 'Composer & Lyricist', 'Additional Songwriter', 'Arranger',
      'Sub-Arranger', 'Orchestrator', 'Adapter', 'Translator', 'Librettist', 'Sampled Artist', 'Interpolation',
      'Music Publisher', 'Administrator',
    ],
  },
  {
    name: 'Production',
    roles: [
      'Producer', 'Co-Producer', 'Executive Producer', 'Additional Producer', 'Assistant Producer', 'Vocal Producer',
      'Post-Producer', 'Reissue Producer', 'Remix Producer', 'Beat Maker', 'Programmer', 'Production Assistant',
      'Music Production Company',
    ],
  },
  {
    name: 'Engineering',
    roles: [
      'Engineer', 'Recording Engineer', 'Mixing Engineer', 'Mastering Engineer', 'Tracking Engineer', 'Vocal Engineer',
      'Sound Engineer', 'Editing Engineer', 'Programming Engineer', 'Immersive / Atmos Mixing Engineer',
      'Immersive / Atmos Mastering Engineer', 'Assistant Engineer', 'Assistant Recording Engineer',
      'Assistant Mixing Engineer', 'Assistant Mastering Engineer', 'Tonmeister', 'Tape Operator', 'Digital Editing',
      'Sound Editor', 'Dialogue Editor', 'Restoration Engineer',
    ],
  },
  {
    name: 'Performance & Vocals',
    roles: [
      'Performer', 'Lead Vocals', 'Background Vocals', 'Harmony Vocals', 'Choir', 'Chorus Master', 'Conductor', 'Orchestra',
      'Ensemble', 'Band', 'Concertmaster', 'Soloist', 'Spoken Word / Narrator', 'Rapper / MC', 'Beatboxer', 'Whistler',
      'DJ / Turntablist', 'Ad-libs', 'Vocal Percussion', 'Throat Singing', 'Scat',
    ],
  },
  {
    name: 'Instruments',
    roles: [
      'Acoustic Guitar', 'Electric Guitar', 'Classical Guitar', '12-String Guitar', 'Baritone Guitar', 'Lap Steel Guitar',
      'Pedal Steel Guitar', 'Dobro / Resonator', 'Bass Guitar', 'Upright Bass', 'Banjo', 'Mandolin', 'Ukulele', 'Sitar',
      'Oud', 'Bouzouki', 'Lute', 'Cuatro', 'Charango', 'Balalaika', 'Autoharp', 'Violin', 'Viola', 'Cello', 'Fiddle',
      'Harp', 'Viola da Gamba', 'Nyckelharpa', 'Erhu', 'Hurdy-Gurdy', 'Musical Saw', 'Piano', 'Grand Piano',
      'Electric Piano', 'Rhodes', 'Wurlitzer', 'Organ', 'Hammond Organ', 'Pipe Organ', 'Synthesizer', 'Modular Synth',
      'Clavinet', 'Harpsichord', 'Celesta', 'Mellotron', 'Accordion', 'Harmonium', 'Melodica', 'Keytar', 'Toy Piano',
      'Omnichord', 'Trumpet', 'Cornet', 'Flugelhorn', 'Trombone', 'Bass Trombone', 'French Horn', 'Tuba', 'Sousaphone',
      'Euphonium', 'Flute', 'Piccolo', 'Alto Flute', 'Clarinet', 'Bass Clarinet', 'Oboe', 'English Horn', 'Bassoon',
      'Contrabassoon', 'Soprano Sax', 'Alto Sax', 'Tenor Sax', 'Baritone Sax', 'Recorder', 'Pan Flute', 'Tin Whistle',
      'Ocarina', 'Shakuhachi', 'Duduk', 'Bagpipes', 'Harmonica', 'Didgeridoo', 'Kazoo', 'Jaw Harp', 'Drum Kit',
      'Snare Drum', 'Bass Drum', 'Cymbals', 'Hi-Hat', 'Timpani', 'Congas', 'Bongos', 'Djembe', 'Cajón', 'Tabla',
      'Darbuka', 'Timbales', 'Tambourine', 'Triangle', 'Cowbell', 'Maracas', 'Shaker', 'Claves', 'Castanets',
      'Woodblock', 'Güiro', 'Cabasa', 'Agogô', 'Vibraphone', 'Marimba', 'Xylophone', 'Glockenspiel', 'Steelpan',
      'Handpan', 'Gong', 'Tubular Bells', 'Bell Tree', 'Sleigh Bells', 'Bodhrán', 'Frame Drum', 'Taiko', 'Udu',
      'Talking Drum', 'Kalimba', 'Vibraslap', 'Washboard', 'Spoons', 'Drum Machine', 'Sampler', 'Sequencer',
      'Programming', 'Turntables', 'Vocoder', 'Theremin', 'Loop Station', 'Slide Whistle', 'Glass Harmonica',
      'Waterphone', 'Conch Shell', 'Otamatone', 'Found Sounds / Foley', 'Sound Effects',
    ],
  },
  {
    name: 'Visual & Artwork',
    roles: [
      'Cover Art Designer', 'Graphic Designer', 'Photographer', 'Illustrator', 'Art Direction', 'Creative Director',
      'Layout / Typography', 'Video Director', 'Director of Photography', 'Cinematographer', 'Video Editor', 'Animator',
      'Visual Effects', 'Colorist', 'Choreographer', 'Dancer', 'Actor',
    ],
  },
  {
    name: 'Management & Business',
    roles: [
      'Manager', 'Tour Manager', 'Production Manager', 'Stage Manager', 'Booking Agent', 'A&R', 'A&R Administrator',
      'Label / Record Company', 'Publicist / PR', 'Marketing', 'Business Manager', 'Accountant', 'Attorney / Legal',
      'Personal Assistant', 'Executive in Charge',
    ],
  },
  {
    name: 'Crew & Technical',
    roles: [
      'Drum Technician', 'Guitar Technician', 'Keyboard Technician', 'Backline Tech', 'Stagehand', 'Roadie',
      'Lighting Director', 'Lighting Technician', 'FOH Engineer', 'Monitor Engineer', 'Rigger', 'Hair Stylist',
      'Make-Up Artist', 'Wardrobe / Stylist', 'Set Designer', 'Props',
    ],
  },
  {
    name: 'Studios & Other',
    roles: [
      'Recorded At', 'Mixed At', 'Mastered At', 'Liner Notes', 'Music Director', 'Contractor', 'Copyist',
      'Music Preparation', 'Fixer', 'Special Thanks', 'Inspiration',
    ],
  },
]

/** Every role in catalogue order: the role field's candidates. */
export const ALL_ROLES: readonly string[] = ROLE_CATALOGUE.flatMap((c) => c.roles)

const CATEGORY_BY_ROLE = new Map(ROLE_CATALOGUE.flatMap((c) => c.roles.map((r) => [r.toLowerCase(), c.name] as const)))

/** Case-insensitive on the trimmed role; a role outside the catalogue is "Other". */
export function roleCategory(role: string | null | undefined): string {
  return CATEGORY_BY_ROLE.get((role ?? '').trim().toLowerCase()) ?? OTHER_CATEGORY
}
