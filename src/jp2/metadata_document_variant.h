#pragma once

class CKvVariant;

// Shapes the variant of a whole-file metadata document record as the
// container that the experiment document is built from and parsed into: a
// list holding the lists "vMetadata" and "vUnknownData". Children already
// there are kept; a variant that already has both is left as it is.
void KV_PrepareMetadataDocumentVariant(CKvVariant& value);
