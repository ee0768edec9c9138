// How a slide looks from its theme: background CSS, colour and font
// variables, and the text style of a block.
import type { Asset, Block } from '../../document/types';
import { themeTemplateStyle, type SlideBackground, type SlideTheme } from '../presentationState';
import { assetUrl } from '../componentViews';
import { toContainerUnits } from './geometry';

export function backgroundCss(background: SlideBackground, assets: Record<string, Asset>): string | undefined {
  switch (background.kind) {
    case 'color':
      return background.color;
    case 'gradient':
      return `linear-gradient(${background.angle ?? 135}deg, ${background.from}, ${background.to})`;
    case 'image': {
      const url = assetUrl(assets[background.assetId]);
      if (!url) return undefined;
      const image = `url("${url.replace(/"/g, '%22')}") center / cover no-repeat`;
      return background.overlay ? `linear-gradient(${background.overlay}, ${background.overlay}), ${image}` : image;
    }
    default:
      return undefined;
  }
}

const sameBackground = (a: SlideBackground | undefined, b: SlideBackground | undefined) => !!a && !!b && JSON.stringify(a) === JSON.stringify(b);

export function slideVariables(theme: SlideTheme, background: SlideBackground): Record<string, string> {
  const emphasis = sameBackground(background, theme.emphasisBackground);
  const title = emphasis ? (theme.emphasisTitleColor ?? theme.titleColor) : theme.titleColor;
  const body = emphasis ? (theme.emphasisBodyColor ?? theme.bodyColor) : theme.bodyColor;
  return {
    '--slide-title-color': title,
    '--slide-body-color': body,
    '--slide-accent': emphasis ? (theme.emphasisBodyColor ?? theme.accent) : theme.accent,
    '--slide-surface-color': theme.surfaceColor ?? 'rgba(255, 255, 255, 0.72)',
    '--slide-display-font': theme.displayFont,
    '--slide-body-font': theme.bodyFont,
  };
}

export { themeTemplateStyle };

// The workspace's default text style for slide blocks.
export interface SlideTextStyle {
  fontFamily?: string;
  fontSize?: string;
  color?: string;
  textAlign?: string;
  lineHeight?: string;
}

export interface BlockTextStyle {
  fontFamily?: string;
  fontSize?: string;
  color?: string;
  textAlign?: string;
  lineHeight?: string;
  fontWeight?: number;
  clip: boolean;
}

export function blockTextStyle(block: Block, role: 'title' | 'subtitle' | 'media' | 'body', defaults: SlideTextStyle = {}): BlockTextStyle {
  const attrs = block.attrs ?? {};
  const style: BlockTextStyle = { clip: attrs.textFit === 'clip' };
  const fontFamily = attrs.fontFamily || defaults.fontFamily;
  const fontSize = toContainerUnits(attrs.fontSize || defaults.fontSize);
  const color = attrs.color || defaults.color;
  const textAlign = attrs.textAlign || defaults.textAlign;
  const lineHeight = attrs.lineHeight || defaults.lineHeight;
  if (fontFamily) style.fontFamily = fontFamily;
  if (fontSize) style.fontSize = fontSize;
  if (color) style.color = color;
  if (textAlign) style.textAlign = textAlign;
  if (lineHeight) style.lineHeight = lineHeight;
  if (role === 'title') style.fontWeight = 760;
  if (role === 'subtitle') style.fontWeight = 620;
  return style;
}
