// The registry names each component's icon by its name in the icon set; only
// those names are imported, so the bundle carries these few glyphs.
import { ChartColumn, GalleryHorizontal, Hash, ImagePlus, Megaphone, Shapes, Type, type LucideIcon } from 'lucide-react';

const GLYPHS: Readonly<Record<string, LucideIcon>> = {
  Type,
  Megaphone,
  GalleryHorizontal,
  BarChart3: ChartColumn,
  ImagePlus,
  Hash,
};

export function ComponentIcon({ name }: { name: string }) {
  const Glyph = GLYPHS[name] ?? Shapes;
  return (
    <span className="nuvra-icon" data-icon={name} aria-hidden="true">
      <Glyph size={16} strokeWidth={1.8} focusable="false" />
    </span>
  );
}
