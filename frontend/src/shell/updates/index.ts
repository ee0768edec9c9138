export { UpdateNotice } from './UpdateNotice';
export { UpdateProvider, useUpdates, type UpdateContextValue, type UpdateProviderProps } from './UpdateProvider';
export { updateNotice, type UpdateNoticeModel } from './updateState';
