// The feedback form's pictures: images only, at most six, in the order attached.

export const MAX_IMAGES = 6

export function isImageFile(file: Pick<File, 'type'>): boolean {
  return file.type.startsWith('image/')
}

/** The attached pictures after adding `chosen`: non-images dropped, the list cut to six. */
export function addImages<F extends Pick<File, 'type'>>(attached: readonly F[], chosen: Iterable<F>): F[] {
  return [...attached, ...Array.from(chosen).filter(isImageFile)].slice(0, MAX_IMAGES)
}
