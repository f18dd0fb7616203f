#pragma once
// The annotation renderer: a namespace of stateless drawing functions that may run on any
// thread, each drawing into a bitmap of its caller. This header gathers its parts.

#include "annotation/annotation_drawing.h"
#include "annotation/arrow_drawing.h"
#include "annotation/capture_arrow_vector_geometry.h"
#include "annotation/eraser_masking.h"
#include "annotation/final_image_rendering.h"
#include "annotation/magnifier.h"
#include "annotation/number_mark.h"
#include "annotation/redaction_effects.h"
#include "annotation/text_annotation.h"
