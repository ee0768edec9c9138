import { describe, expect, it } from 'vitest';
import { colourOfStyle, cssColourToHex, hexToRgb, hsvToRgb, INITIAL_RECENTS, normalizeHex, PALETTE, rgbToHex, rgbToHsv, shownColour, withRecentColour } from './colorModel';

describe('colour model', () => {
  it('reads and writes six-digit hex colours, showing #007AFF for anything else', () => {
    expect([normalizeHex('#ABCDEF'), normalizeHex('abcdef'), normalizeHex('#abc'), normalizeHex(12)]).toEqual(['#abcdef', '#abcdef', undefined, undefined]);
    expect([shownColour('red'), shownColour('#112233')]).toEqual(['#007AFF', '#112233']);
    expect(rgbToHex(hexToRgb('#0a7bff'))).toBe('#0a7bff');
  });

  it('goes round through HSV', () => {
    for (const hex of ['#ff0000', '#00ff00', '#123456', '#ffffff', '#000000', '#6366f1']) expect(rgbToHex(hsvToRgb(rgbToHsv(hexToRgb(hex))))).toBe(hex);
    expect(rgbToHsv(hexToRgb('#00ff00'))).toEqual({ h: 120, s: 1, v: 1 });
  });

  it('has 78 distinct palette colours', () => {
    expect(PALETTE).toHaveLength(78);
    expect(PALETTE.every((hex) => normalizeHex(hex) === hex)).toBe(true);
    expect(PALETTE).toContain('#ffffff');
    expect(PALETTE).toContain('#000000');
  });

  it('keeps recent colours first, once each, at most twelve', () => {
    expect(INITIAL_RECENTS).toHaveLength(10);
    let list = INITIAL_RECENTS.slice();
    list = withRecentColour(list, '#EF4444');
    expect(list[0]).toBe('#ef4444');
    expect(list.filter((c) => c === '#ef4444')).toHaveLength(1);
    for (const hex of ['#000001', '#000002', '#000003', '#000004']) list = withRecentColour(list, hex);
    expect(list).toHaveLength(12);
    expect(list[0]).toBe('#000004');
    expect(withRecentColour(list, 'nonsense')).toEqual(list);
  });

  it('reads the colour an element shows', () => {
    expect([cssColourToHex('rgb(255, 0, 16)'), cssColourToHex('rgba(1, 2, 3, 0)'), cssColourToHex('rgba(1, 2, 3, 0.5)'), cssColourToHex('transparent')]).toEqual(['#ff0010', undefined, '#010203', undefined]);
    const style = { backgroundColor: 'rgba(0, 0, 0, 0)', color: 'rgb(10, 20, 30)', borderColor: 'rgb(1, 1, 1)', borderWidth: 0, hasText: false };
    expect(colourOfStyle({ ...style, backgroundColor: 'rgb(5, 5, 5)' })).toBe('#050505');
    expect(colourOfStyle({ ...style, hasText: true })).toBe('#0a141e');
    expect(colourOfStyle({ ...style, borderWidth: 2 })).toBe('#010101');
    expect(colourOfStyle(style)).toBeUndefined();
  });
});
