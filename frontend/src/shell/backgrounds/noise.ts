// Classic gradient (Perlin) noise in three dimensions over a fixed, seeded
// permutation, so a frame drawn twice looks the same.

function permutation(seed: number): Uint8Array {
  const values = Array.from({ length: 256 }, (_, i) => i);
  let state = seed >>> 0 || 1;
  const random = () => {
    // xorshift32: small and good enough to shuffle a table.
    state ^= state << 13;
    state ^= state >>> 17;
    state ^= state << 5;
    return (state >>> 0) / 4294967296;
  };
  for (let i = 255; i > 0; i--) {
    const j = Math.floor(random() * (i + 1));
    [values[i], values[j]] = [values[j], values[i]];
  }
  const table = new Uint8Array(512);
  for (let i = 0; i < 512; i++) table[i] = values[i & 255];
  return table;
}

const fade = (t: number) => t * t * t * (t * (t * 6 - 15) + 10);
const lerp = (a: number, b: number, t: number) => a + t * (b - a);

function gradient(hash: number, x: number, y: number, z: number): number {
  const h = hash & 15;
  const u = h < 8 ? x : y;
  const v = h < 4 ? y : h === 12 || h === 14 ? x : z;
  return ((h & 1) === 0 ? u : -u) + ((h & 2) === 0 ? v : -v);
}

export type Noise3 = (x: number, y: number, z: number) => number;

// Values lie in -1..1 and are 0 on every lattice point.
export function createNoise3(seed = 1337): Noise3 {
  const p = permutation(seed);
  return (x, y, z) => {
    const xi = Math.floor(x);
    const yi = Math.floor(y);
    const zi = Math.floor(z);
    const X = xi & 255;
    const Y = yi & 255;
    const Z = zi & 255;
    const xf = x - xi;
    const yf = y - yi;
    const zf = z - zi;
    const u = fade(xf);
    const v = fade(yf);
    const w = fade(zf);
    const a = p[X] + Y;
    const aa = p[a] + Z;
    const ab = p[a + 1] + Z;
    const b = p[X + 1] + Y;
    const ba = p[b] + Z;
    const bb = p[b + 1] + Z;
    const value = lerp(
      lerp(lerp(gradient(p[aa], xf, yf, zf), gradient(p[ba], xf - 1, yf, zf), u), lerp(gradient(p[ab], xf, yf - 1, zf), gradient(p[bb], xf - 1, yf - 1, zf), u), v),
      lerp(
        lerp(gradient(p[aa + 1], xf, yf, zf - 1), gradient(p[ba + 1], xf - 1, yf, zf - 1), u),
        lerp(gradient(p[ab + 1], xf, yf - 1, zf - 1), gradient(p[bb + 1], xf - 1, yf - 1, zf - 1), u),
        v,
      ),
      w,
    );
    return Math.max(-1, Math.min(1, value));
  };
}

// Two octaves, the second at twice the frequency and half the weight,
// normalised back to -1..1.
export function twoOctaveNoise(noise: Noise3, x: number, y: number, z: number): number {
  return (noise(x, y, z) + 0.5 * noise(2 * x, 2 * y, 2 * z + 17.3)) / 1.5;
}
