## __orvo_dicom_file__ (FILE, ELEMENTS, PIXELS)
##
## Internal: writes an explicit-VR little-endian DICOM file for the package's tests. ELEMENTS
## is a cell array of rows {GROUP, ELEMENT, VR, VALUE}: a text VALUE is padded to even length
## (UI with NUL, others with a space), a numeric one is written as uint16 values. PIXELS
## (uint8 or uint16, in the file's sample order) becomes the Pixel Data.
function __orvo_dicom_file__ (file, elements, pixels)
  tags = cell2mat (elements(:, 1:2));
  [~, order] = sortrows (tags);
  data = [zeros(1, 128, "uint8"), uint8("DICM")];
  data = [data, element(2, 16, "UI", "1.2.840.10008.1.2.1")];
  for i = order'
    data = [data, element(elements{i, :})];
  endfor
  if (isa (pixels, "uint16"))
    bytes = typecast (pixels(:)', "uint8");
    vr = "OW";
  else
    bytes = uint8 (pixels(:)');
    vr = "OB";
  endif
  if (mod (numel (bytes), 2))
    bytes(end + 1) = 0;
  endif
  data = [data, typecast(uint16([32736 16]), "uint8"), uint8(vr), uint8([0 0]), ...
          typecast(uint32(numel (bytes)), "uint8"), bytes];
  fid = fopen (file, "wb");
  fwrite (fid, data, "uint8");
  fclose (fid);
endfunction

function b = element (g, e, vr, v)
  if (ischar (v))
    if (mod (numel (v), 2))
      v = [v, char(ifelse_pad (vr))];
    endif
    v = uint8 (v);
  else
    v = typecast (uint16 (v(:)'), "uint8");
  endif
  b = [typecast(uint16([g e]), "uint8"), uint8(vr), typecast(uint16(numel (v)), "uint8"), v];
endfunction

function c = ifelse_pad (vr)
  c = 32;
  if (strcmp (vr, "UI"))
    c = 0;
  endif
endfunction
