// CSV cells and documents as spreadsheets and distributors read them.

/**
 * A number in its shortest decimal form; any other value as text. Text that a spreadsheet
 * would run as a formula (starting with "=", "+", "-", "@", a tab or a carriage return)
 * gets a leading apostrophe: tracks arrive from other members, and the apostrophe is the
 * standard guard. Numbers are never guarded, so -3 stays a number. A cell holding a double
 * quote, a comma, a line feed or a carriage return is quoted; a bare carriage return splits
 * the row in every reader otherwise.
 */
export function csvCell(value: unknown): string {
  if (value === null || value === undefined) return ''
  let text: string
  if (typeof value === 'number') text = Number.isFinite(value) ? String(value) : ''
  else {
    text = String(value)
    if (/^[=+\-@\t\r]/.test(text)) text = `'${text}`
  }
  return /[",\n\r]/.test(text) ? `"${text.replaceAll('"', '""')}"` : text
}

/** Cells joined by ",", rows by CR LF, no line end after the last row, no byte-order mark. */
export function csvDocument(rows: readonly (readonly unknown[])[]): string {
  return rows.map((row) => row.map(csvCell).join(',')).join('\r\n')
}
