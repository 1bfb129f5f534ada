// Defines the ids of the encoder proxy and the muxer interfaces for the
// graph code (selectany: a second definition elsewhere folds into this one).
#include <initguid.h>
#include "EncoderProxyInterfaces.h"
