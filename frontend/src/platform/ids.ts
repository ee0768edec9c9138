// Run-time ids of the page: "<prefix>-<milliseconds>-<random base-36>".
export function randomBase36(length: number, random: () => number = Math.random): string {
  let out = '';
  while (out.length < length) out += Math.floor(random() * 36).toString(36);
  return out;
}

export function runtimeId(prefix: string, now: number = Date.now(), random: () => number = Math.random): string {
  return `${prefix}-${now}-${randomBase36(6, random)}`;
}
