// The presentation views' editing hooks, shared by the pane and the
// presentation ribbons: the selection state of the active deck and the
// commands that change it. The shell owns the document and the selection.
import { useCallback, useMemo, useRef, useState } from 'react';
import type { Asset, NativeDocument } from '../../document/types';
import { componentDefinition } from '../componentDefinitions';
import { insertionFrame } from '../canvas/geometry';
import { imageRatio, pickImageFile, pictureAssetId, PICK_FAILURE, placePicture, readFileAsDataUrl, splitDataUrl, type PictureTarget } from '../canvas/slideImages';
import {
  activeFormatting,
  applyFormatting,
  changeDeckTheme,
  changeSlideBackground,
  type ActiveFormatting,
  type CurrentText,
  type FormatCommand,
  type ViewMode,
} from '../presentationFormatting';
import { createSlideAfter, insertNewBlock, nextFreeBlockId, type Slide } from '../slideModel';
import { deriveSelectionState, type SelectionState, type SlideSelection } from '../slideSelection';

export interface PresentationEditingOptions {
  // The active document when it is shown as slides, else null.
  document: NativeDocument | null;
  selection: SlideSelection;
  viewMode: ViewMode;
  fonts: readonly string[];
  // The default style of new slide text.
  textDefaults: CurrentText;
  onSelectionChange(selection: SlideSelection): void;
  onChange(change: (document: NativeDocument) => NativeDocument): void;
  onTextDefaultsChange(change: CurrentText): void;
  onStatus(text: string): void;
}

export type InsertKind = 'slide' | 'text' | 'table' | 'image';

export interface PresentationEditing {
  // The deck the state was derived from.
  document: NativeDocument;
  state: SelectionState;
  viewMode: ViewMode;
  active: ActiveFormatting;
  // The ribbon's family, size and colour: the selection's, else the last chosen.
  current: CurrentText;
  fonts: readonly string[];
  select(selection: SlideSelection): void;
  format(command: FormatCommand): boolean;
  changeTheme(themeId: string): void;
  changeBackground(background: { kind: 'color'; color: string } | { kind: 'inherit' }): void;
  pickBackgroundImage(): void;
  insert(kind: InsertKind): void;
  insertComponent(componentId: string): void;
  // A picture for a component's asset property.
  pickComponentAsset(blockId: string, property: string): void;
}

type Picture = { asset: Asset; ratio: number; name: string } | { error: string };

async function pickPicture(): Promise<Picture | undefined> {
  const file = await pickImageFile();
  if (!file) return undefined;
  let url: string;
  try {
    url = await readFileAsDataUrl(file);
  } catch {
    return { error: PICK_FAILURE.read };
  }
  const parts = splitDataUrl(url);
  if (!parts) return { error: PICK_FAILURE.convert };
  return { asset: { mime: parts.mime, storage: 'embedded', data: parts.data }, ratio: await imageRatio(url), name: file.name };
}

export function usePresentationEditing(options: PresentationEditingOptions): PresentationEditing | null {
  const { document, selection, viewMode } = options;
  const latest = useRef(options);
  latest.current = options;
  const previousSlides = useRef<Slide[]>([]);
  const [chosen, setChosen] = useState<CurrentText>({});

  const state = useMemo(() => {
    if (!document) return null;
    const next = deriveSelectionState(document, selection, previousSlides.current);
    previousSlides.current = next.slides;
    return next;
  }, [document, selection]);
  const stateRef = useRef(state);
  stateRef.current = state;

  const select = useCallback((next: SlideSelection) => latest.current.onSelectionChange(next), []);
  const newBlockId = useCallback(() => (latest.current.document ? nextFreeBlockId(latest.current.document) : ''), []);

  const format = useCallback((command: FormatCommand) => {
    const current = stateRef.current;
    const { document: doc, viewMode: mode, textDefaults } = latest.current;
    if (!current || !doc) return false;
    const result = applyFormatting({ document: doc, block: current.selectedBlock, viewMode: mode, current: { ...textDefaults, ...chosenRef.current } }, command);
    if (result.current) setChosen((old) => ({ ...old, ...result.current }));
    if (result.textDefault) latest.current.onTextDefaultsChange(result.textDefault);
    if (result.applied) {
      const blockId = current.selectedBlock!.id;
      // Applied again to the document as it is when the change lands.
      latest.current.onChange((latestDoc) => applyFormatting({ document: latestDoc, block: stateRef.current?.blockById.get(blockId)?.entry.block ?? current.selectedBlock, viewMode: mode, current: {} }, command).document);
    }
    return result.applied;
  }, []);
  const chosenRef = useRef(chosen);
  chosenRef.current = chosen;

  const placeAt = useCallback((picture: Picture | undefined, target: (slide: number) => PictureTarget) => {
    if (!picture) return;
    if ('error' in picture) {
      latest.current.onStatus(picture.error);
      return;
    }
    const slideNumber = (stateRef.current?.selectedIndex ?? 0) + 1;
    const assetId = pictureAssetId();
    const spot = target(slideNumber);
    const blockId = spot.kind === 'block' ? newBlockId() : '';
    latest.current.onChange((doc) => placePicture(doc, picture.asset, assetId, spot).document);
    if (blockId) select({ slide: slideNumber - 1, blockIds: [blockId] });
  }, [select, newBlockId]);

  const insert = useCallback(
    (kind: InsertKind) => {
      const current = stateRef.current;
      if (!current) return;
      const n = current.selectedIndex + 1;
      if (kind === 'slide') {
        latest.current.onChange((doc) => createSlideAfter(doc, n));
        select({ slide: n, blockIds: [] });
        return;
      }
      if (kind === 'image') {
        const insertFrame = current.insertFrame;
        void pickPicture().then((picture) => placeAt(picture, (slide) => ({ kind: 'block', slide, insertFrame, ratio: picture && 'ratio' in picture ? picture.ratio : 1, alt: picture && 'name' in picture ? picture.name : '' })));
        return;
      }
      // The change may run later, on the document as it is then: its next id is the one selected.
      const id = newBlockId();
      latest.current.onChange((doc) => insertNewBlock(doc, n, { kind }, insertionFrame(current.insertFrame, kind)).document);
      if (id) select({ slide: n - 1, blockIds: [id] });
    },
    [placeAt, select, newBlockId],
  );

  const insertComponent = useCallback(
    (componentId: string) => {
      const current = stateRef.current;
      const definition = componentDefinition(componentId);
      if (!current || !definition) return;
      const n = current.selectedIndex + 1;
      const id = newBlockId();
      latest.current.onChange((doc) => insertNewBlock(doc, n, { kind: 'component', componentId }, insertionFrame(current.insertFrame, { componentSize: definition.preferredFrame })).document);
      if (id) select({ slide: n - 1, blockIds: [id] });
    },
    [select, newBlockId],
  );

  const editing = useMemo<PresentationEditing | null>(() => {
    if (!state) return null;
    const active = activeFormatting(state.selectedBlock);
    const current: CurrentText = {
      fontFamily: active.fontFamily ?? chosen.fontFamily ?? options.textDefaults.fontFamily,
      fontSize: active.fontSize ?? chosen.fontSize ?? options.textDefaults.fontSize,
      color: active.color ?? chosen.color ?? options.textDefaults.color,
    };
    return {
      document: document!,
      state,
      viewMode,
      active,
      current,
      fonts: options.fonts,
      select,
      format,
      changeTheme: (themeId) => latest.current.onChange((doc) => changeDeckTheme(doc, themeId)),
      changeBackground: (background) => latest.current.onChange((doc) => changeSlideBackground(doc, state.selectedIndex, background)),
      pickBackgroundImage: () => void pickPicture().then((picture) => placeAt(picture, (slide) => ({ kind: 'background', slide }))),
      insert,
      insertComponent,
      pickComponentAsset: (blockId, property) => void pickPicture().then((picture) => placeAt(picture, () => ({ kind: 'componentProperty', blockId, property }))),
    };
  }, [document, state, viewMode, chosen, options.fonts, options.textDefaults, select, format, placeAt, insert, insertComponent]);

  return editing;
}
