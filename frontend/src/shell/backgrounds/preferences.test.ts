import { describe, expect, it } from 'vitest';
import { adjustBackgroundForTheme, defaultBackgroundPreferences, GRADIENT_PALETTES, readBackgroundPreferences, TUNNEL_PALETTES, type BackgroundPreferences } from './preferences';

const defaults = defaultBackgroundPreferences();

describe('reading background preferences', () => {
  it.each([
    ['absent', null],
    ['unreadable JSON', '{kind:'],
    ['not an object', '[1,2]'],
    ['unknown kind', '{"kind":"stars"}'],
  ])('%s gives the defaults', (_label, text) => {
    expect(readBackgroundPreferences(text)).toEqual(defaults);
  });

  it('keeps each valid part and repairs each invalid one on its own', () => {
    const stored = {
      kind: 'gradient',
      tunnel: { cableColor: '#112233', pulseColor: 'red', tunnelColor: '#12345' },
      gradient: { colors: ['#000000', '#111111', '#222222', '#333333'], breathing: false, speed: 0.1 },
    };
    const read = readBackgroundPreferences(JSON.stringify(stored));
    expect(read.kind).toBe('gradient');
    expect(read.tunnel).toEqual({ cableColor: '#112233', pulseColor: '#A855F7', tunnelColor: '#5227FF' });
    expect(read.gradient).toEqual({ colors: defaults.gradient.colors, breathing: false, speed: 0.02 });
  });

  it.each([
    [0.005, 0.005],
    [0.08, 0.08],
    [0.004, 0.02],
    ['0.03', 0.02],
  ])('gradient speed %s reads as %s', (speed, expected) => {
    expect(readBackgroundPreferences(JSON.stringify({ gradient: { speed } })).gradient.speed).toBe(expected);
  });

  it('breathing stays on unless stored as false', () => {
    expect(readBackgroundPreferences('{"gradient":{"breathing":0}}').gradient.breathing).toBe(true);
  });
});

describe('theme switch', () => {
  const tunnel = (colors: BackgroundPreferences['tunnel']): BackgroundPreferences => ({ ...defaults, tunnel: colors });

  it('moves a palette of the old theme to its twin', () => {
    const sky = TUNNEL_PALETTES.dark.find((p) => p.id === 'sky')!;
    expect(adjustBackgroundForTheme(tunnel(sky.colors), 'light').tunnel).toEqual({ cableColor: '#0284C7', pulseColor: '#7DD3FC', tunnelColor: '#1D4ED8' });
    const ocean = GRADIENT_PALETTES.light.find((p) => p.id === 'ocean')!;
    const back = adjustBackgroundForTheme({ ...defaults, kind: 'gradient', gradient: { ...defaults.gradient, colors: ocean.colors.map((c) => c.toLowerCase()) } }, 'dark');
    expect(back.gradient.colors).toEqual(['#05131F', '#00B0FF', '#00E5A5', '#2979FF', '#3D5AFE']);
  });

  it('leaves custom colours, the other theme and the other kinds alone', () => {
    const custom = tunnel({ cableColor: '#010203', pulseColor: '#A855F7', tunnelColor: '#5227FF' });
    expect(adjustBackgroundForTheme(custom, 'light')).toBe(custom);
    const alreadyLight = tunnel(TUNNEL_PALETTES.light[1].colors);
    expect(adjustBackgroundForTheme(alreadyLight, 'light')).toBe(alreadyLight);
    const waves: BackgroundPreferences = { ...tunnel(TUNNEL_PALETTES.dark[1].colors), kind: 'waves' };
    expect(adjustBackgroundForTheme(waves, 'light')).toBe(waves);
  });

  it('the default tunnel colours are the dark neon palette', () => {
    expect(adjustBackgroundForTheme(defaults, 'light').tunnel).toEqual(TUNNEL_PALETTES.light[0].colors);
  });
});
