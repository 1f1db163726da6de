export function loadBuildSettings(): Record<string, unknown>
