#pragma once

class IKvImageFormatManager;
class IKvInputImageFile;

// Opens a file through the format that claims its extension. out receives
// a reader holding one reference (null on failure). The manager's lookup
// error (-5 when no format claims the extension) or the format's answer is
// returned; a null manager prints "\nFailure!" and gives -4.
int KV_OpenInputImageFile(IKvImageFormatManager* manager, const wchar_t* path,
                          IKvInputImageFile** out);
