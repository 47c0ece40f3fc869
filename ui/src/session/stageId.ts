// The ids of the section workspace's stages. They live here rather than beside the stage table
// so the session can type the stage it holds without reaching up into the screens.
export type StageId = 'project' | 'risk' | 'population' | 'finalise' | 'export';
