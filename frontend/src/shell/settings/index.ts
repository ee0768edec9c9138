export { SettingsScreen, type SettingsScreenProps } from './SettingsScreen';
export { DEFAULT_SETTINGS_SECTION, SETTINGS_SECTIONS, resolveSection, type SettingsSection, type SettingsSectionId } from './sections';
